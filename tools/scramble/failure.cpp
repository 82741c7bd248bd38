/*
 * Builds the messages and throws the Failure; systemError reads errno when called, so nothing that
 * may change errno should come before it.
 */
#include "failure.h"

#include <cerrno>
#include <cstring>

#include "shared/text/visible_text.h"

namespace orlimba::scramble {

void fail(std::string message) { throw Failure{EXIT_FAILED, std::move(message)}; }

std::string shown(const std::string& outside) { return orlimba::host::visibleText(outside); }

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace orlimba::scramble
