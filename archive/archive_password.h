// The password of the program's data archive. It is a setting, not a constant
// in the code: the environment variable GLIMMER_ARCHIVE_PASSWORD overrides the
// default when it is set and not empty.
#pragma once

// Read on every call, so a change to the environment takes effect at once.
const char* ArchivePassword();
