#pragma once

/// What came of saving a list that other desks may have saved meanwhile,
/// whichever store keeps it.
enum class SaveOutcome {
    Saved,     // nobody else had changed the list: written as shown
    Merged,    // another desk's changes merged in and written
    Contested, // both changed a row differently: nothing written
    Gone,      // the list was deleted meanwhile: nothing written
    Busy,      // another desk is saving it: nothing written
    Failed     // the list could not be read, locked or written
};
