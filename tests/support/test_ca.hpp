// A test CA and a server certificate for the code-hosting hosts, made by the fixtures' CA
// helper, for loopback TLS servers that the program reaches through --connect-to and --cacert.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tarnwick::testing {

struct TestCa {
  std::filesystem::path dir;
  std::filesystem::path ca() const { return dir / "ca.crt"; }
  std::filesystem::path cert() const { return dir / "server.crt"; }
  std::filesystem::path key() const { return dir / "server.key"; }

  explicit TestCa(std::filesystem::path folder) : dir(std::move(folder)) {
    const std::string command = "node '" TARNWICK_FIXTURES_PATH "/cert-authority.mjs' --dir '" +
                                dir.string() + "' --hosts api.github.com,github.com";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("the test CA failed");
  }
};

}  // namespace tarnwick::testing
