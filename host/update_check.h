// The start-up update check: asks the game's release repository for its latest release,
// offers a newer one in a dialog, and can hand the install to the installer script, which
// replaces the game files once this process has ended.
#pragma once

#include <cstddef>

// Where releases come from.  The build's settings fill it; an empty endpoint means there
// is no release information.
struct UpdateReleaseSource {
    const char* endpoint;       // https address of the latest-release description
    const char* host;           // the only host archives are downloaded from
    const char* archive_suffix; // the end of this platform's archive name
    const char* donation_label; // notes lines naming it are left out of the dialog
};
// Replaces the build's settings (tests); null restores them.
void update_set_release_source(const UpdateReleaseSource* source);

enum UpdateAnswer { kUpdateLater, kUpdateNow, kUpdateSkip };
// The dialog in force: an SDL box with the three buttons, else a yes/no question (Yes is
// Update now).  Tests put their own in its place; null restores it.
using UpdateDialog = UpdateAnswer (*)(const char* title, const char* text);
void update_set_dialog(UpdateDialog dialog);

// Runs the check for the installed version text.  May end the process after starting the
// installer: with 43 when KORVATH_MENU is "1", else 0.
void update_check_on_start(const char* installed_version);
// Marks this process as checked (the hand-off does, before it starts the menu): a later
// check in this process does nothing, as in every process started with
// KORVATH_UPDATE_CHECKED set to "1".
void update_mark_checked();

// Fetches the latest release: true with its tag and the archive's address, the decoded
// notes and the archive's digest kept for the dialog and the installer.
bool update_fetch_latest_release(char* tag, size_t tag_capacity, char* url, size_t url_capacity);

// update.ini: in the build folder when the executable's folder holds build/<its own file
// name>, else beside the executable.  False when the path is unknown or too long.
bool update_ini_path(char* out, size_t capacity);

// Starts the installer script for the root folder, the archive's address and the tag (with
// the digest of the last fetch); true when it started.
bool update_start_installer(const char* root, const char* url, const char* tag);

// The installer script held in the program.
const char* update_installer_script();
