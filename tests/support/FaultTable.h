// The failing steps of a whole-file replacement and what each must lead to: one table that
// the preloaded fault shim drives through whole runs of the programs (on Linux), and that the
// file layer's platform seam drives in-process on every system.
#pragma once

#include <vector>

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

/// A failing step: the call (as the shim names it, or as macOS names a call that only the
/// seam reaches: SeamOnly), the error it fails with, what the run does then, the runs that
/// take the step, and whether they take it only for a file with an extended attribute.
struct Fault {
    const char* call;
    int error;
    ERecovery recovery;
    unsigned takenBy;
    bool needsAttribute;
};

/// Every failing step of the table.
const std::vector<Fault>& FaultTable();

/// Whether only the file layer's seam reaches the step: a call that Linux does not make (the
/// ACL's read, the file flags, the room asked before a rewrite in place) or a step of two
/// answers (an attribute refused and not to be carried), which the preloaded shim cannot give.
bool SeamOnly(const Fault& fault);

}  // namespace testkit
