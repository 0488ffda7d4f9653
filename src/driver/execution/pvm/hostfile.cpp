/*
 * Reads a hostfile into one string per host, in file order, leaving a host's options unparsed
 * behind its name.
 */
#include "driver/execution/pvm/hostfile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace brenvik::driver {

std::vector<std::string> readHostfile(const std::string &path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot open the hostfile: " + std::strerror(errno));
  std::vector<std::string> hosts;
  std::string line;
  while (std::getline(in, line)) {
    const auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    // Trimming follows the comment cut, so "h1 sp=4000 # spare" gives "h1 sp=4000"; stripping \r
    // copes with Windows line ends.
    const auto b = line.find_first_not_of(" \t\r");
    if (b == std::string::npos) continue;
    const auto e = line.find_last_not_of(" \t\r");
    hosts.push_back(line.substr(b, e - b + 1));
  }
  return hosts;
}

}  // namespace brenvik::driver
