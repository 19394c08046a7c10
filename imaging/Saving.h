#pragma once
// How saving asks before it replaces a file. The library shows nothing itself: the program
// installs a prompt (a message box "Overwrite existing file?" titled "Overwrite Confirmation",
// Yes/No with No as default). Without one, an existing file is not replaced when asked to prompt.
#include <functional>
#include <string>

namespace imaging {

using OverwritePrompt = std::function<bool(const std::string& text, const std::string& title)>;
void setOverwritePrompt(OverwritePrompt prompt);

// Writes bytes to path through a temporary file in the same folder, renamed over the old file
// only when everything was written; an existing file keeps its permissions.
bool writeFileReplacing(const std::string& path, const uint8_t* data, size_t size);

} // namespace imaging
