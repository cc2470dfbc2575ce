/*
 * Ends the restore command with an exception, whatever the configuration holds.
 */
#include "app/Commands.h"

#include "yel/Exception.h"

void DoRestore(yel::FileConfig& /*config*/) { throw yel::Exception("Restore not implemented"); }
