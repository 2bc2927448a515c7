// The key under which the entries of one cycle label are stored: the file cycles/KEY.json.
#pragma once

#include <string>
#include <string_view>

namespace orvane {

// "2025 février", "2025 Fevrier" -> "2025-02"; any other label folded (NFD, marks dropped, lower
// case) with each run of white space replaced by "-": "Hors cycle" -> "hors-cycle", "" -> "".
//
// Labels come from other devices' files and from imported backups, so the key is made safe to
// use as a file name: "/", "\" and NUL become "-", a key made only of dots has its dots replaced
// by "-" (so "." and ".." never name a folder), and a key is cut to at most 200 bytes at a
// character boundary. Every key of an ordinary label is unchanged by this.
std::string cycleFileKey(std::string_view label);

}  // namespace orvane
