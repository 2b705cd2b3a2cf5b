/*
 * Wraps OpenSSL for random bytes and SHA-256 hashing. create allocates and initializes a digest
 * context, or gives nothing if either step fails; update feeds bytes into that context, and finish
 * writes the result into a zeroed Digest.
 */
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/platform.hpp"

namespace tarnwick::platform {

bool random_bytes(std::span<std::uint8_t> out) {
  // The size is cast to int, RAND_bytes' length type; success is a return of exactly 1.
  return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

struct Sha256::State {
  // The context is released with EVP_MD_CTX_free when the State is destroyed.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

std::optional<Sha256> Sha256::create() {
  auto state = std::make_unique<State>();
  if (!state->ctx || EVP_DigestInit_ex(state->ctx.get(), EVP_sha256(), nullptr) != 1) {
    return std::nullopt;
  }
  return Sha256(std::move(state));
}

Sha256::Sha256(std::unique_ptr<State> state) : state_(std::move(state)) {}
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::byte> data) {
  EVP_DigestUpdate(state_->ctx.get(), data.data(), data.size());
}

Sha256::Digest Sha256::finish() {
  Digest digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->ctx.get(), digest.data(), &length);
  return digest;
}

}  // namespace tarnwick::platform
