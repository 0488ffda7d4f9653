// How the tree module ends the process on a failure it detects: the message
// goes to standard output (ISO 8859-1 bytes, exactly as given), buffers are
// flushed, and the process ends with a non-zero status.
#ifndef BRENVIK_TREE_MODEL_FAILURE_H
#define BRENVIK_TREE_MODEL_FAILURE_H

#include <string>

namespace brenvik {

// Texts of the module's own failures. The accented letters are single
// ISO 8859-1 bytes (E8 for the grave e, E9 for the acute e).
inline constexpr const char kProblemText[] = "Probl\xE8me!\n";
inline constexpr const char kProblemTextNoEol[] = "Probl\xE8me!";
inline constexpr const char kAllocFailureText[] = "Probl\xE8me d'allocation m\xE9moire\n";

// Exit status of every failure the module detects.
inline constexpr int kFailureStatus = 1;

// Prints `text` on standard output as it stands and ends the process.
[[noreturn]] void endWithMessage(const char *text);

// Memory for a record or table could not be obtained.
[[noreturn]] void endWithAllocFailure();

// Internal: what endWithMessage does with the text. By default (no handler
// installed) it prints the text and ends the process as described above.
// Fuzz targets and tests that must survive a failure install a handler that
// throws (FailureRaised, say); the readers release what they hold when such
// an exception passes through them. A handler must not return; if one does,
// the default ending follows. Returns the handler it replaces; nullptr
// restores the default.
using FailureHandler = void (*)(const char *text);
FailureHandler setFailureHandler(FailureHandler handler);

// What a throwing handler may throw: the text the process would have printed.
struct FailureRaised {
  std::string text;
};

// The module's throwing handler: throws FailureRaised with `text`. A program
// that reports failures in its own words (the driver) or must survive them
// (fuzz targets, tests) installs it and catches FailureRaised; the worker
// keeps the default ending and its messages.
[[noreturn]] void throwFailure(const char *text);

}  // namespace brenvik

#endif
