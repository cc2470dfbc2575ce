// The failing steps of a whole-file replacement and what each must lead to: one table, keyed
// by the file layer's own kinds of call (yel/file/System.h), that the seam's faulty implementation
// (FaultySystem.h) drives in-process through the update and the configuration writer.
#pragma once

#include <vector>

#include "yel/file/System.h"

namespace testkit {

/// What a fault does to a replacement that reaches it.
enum class ERecovery {
    /// It fails with its documented outcome (or succeeds, for a step after the commit).
    Fails,
    /// It goes on and succeeds.
    Recovers,
    /// Without privilege the file is rewritten in place and the replacement succeeds; with
    /// privilege (by rename only) it fails.
    RecoversWithoutPrivilege,
};

/// Which runs take a step: the update or the configuration writer, by rename or in place.
enum EScenarioKind : unsigned {
    cUpdateByRename = 1,
    cUpdateInPlace = 2,
    cWriterByRename = 4,
    cWriterInPlace = 8,
    cByRename = cUpdateByRename | cWriterByRename,
    cInPlace = cUpdateInPlace | cWriterInPlace,
    cUpdate = cUpdateByRename | cUpdateInPlace,
    cWriter = cWriterByRename | cWriterInPlace,
    cEvery = cUpdate | cWriter,
};

/// The error of a step that is a Write cut short (half of its first piece written), which
/// fails nothing.
constexpr int cShortWrite = 0;

/// A failing step: the call, the error it fails with (or cShortWrite), what the run does
/// then, the runs that take the step, whether they take it only for a file with an
/// extended attribute, and whether the system says then that a refused attribute need not
/// be carried by a saved file.
struct Fault {
    yel::ECall call;
    int error;
    ERecovery recovery;
    unsigned takenBy;
    bool needsAttribute;
    bool notCarried = false;
};

/// Every failing step of the table.
const std::vector<Fault>& FaultTable();

}  // namespace testkit
