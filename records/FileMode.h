#pragma once

namespace ulvo {

// What a File node does with its path: read a file, or write into a folder. Stored as the raw
// integer; any other integer is not a mode.
enum class FileMode { Read = 0, Write = 1 };

} // namespace ulvo
