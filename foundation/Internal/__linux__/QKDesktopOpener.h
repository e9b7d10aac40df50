#pragma once

namespace qkfoundation {
namespace posix {

// The program that opens a file or address with the user's chosen
// application.
constexpr char kQKDesktopOpener[] = "/usr/bin/xdg-open";

}  // namespace posix
}  // namespace qkfoundation
