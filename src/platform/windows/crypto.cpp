/*
 * Gives random bytes and SHA-256 hashing through Windows BCrypt. Both feed their input in pieces
 * of at most kMaxChunk bytes. Sha256::create opens an algorithm provider and a hash object into
 * one State, whose destructor frees the hash before the provider; update and finish then work on
 * that hash object.
 */
#include <windows.h>
// bcrypt.h needs windows.h first.
#include <bcrypt.h>

#include <algorithm>

#include "platform/platform.hpp"

namespace tarnwick::platform {
namespace {

// BCrypt takes lengths as ULONG.
constexpr std::size_t kMaxChunk = 1u << 30;

}  // namespace

bool random_bytes(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    // Example: a 2.5 GiB span is filled in three calls, of 1 GiB, 1 GiB and then 0.5 GiB.
    const ULONG n = static_cast<ULONG>(std::min(out.size(), kMaxChunk));
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out.data(), n, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      return false;
    }
    out = out.subspan(n);
  }
  return true;
}

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    if (hash != nullptr) BCryptDestroyHash(hash);
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

std::optional<Sha256> Sha256::create() {
  auto state = std::make_unique<State>();
  if (!BCRYPT_SUCCESS(
          BCryptOpenAlgorithmProvider(&state->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    // Set back to null so that State's destructor frees only what was really opened.
    state->algorithm = nullptr;
    return std::nullopt;
  }
  // With no object buffer given, BCrypt keeps the hash object itself.
  if (!BCRYPT_SUCCESS(
          BCryptCreateHash(state->algorithm, &state->hash, nullptr, 0, nullptr, 0, 0))) {
    // The provider opened above stays set and is closed when state goes out of scope.
    state->hash = nullptr;
    return std::nullopt;
  }
  return Sha256(std::move(state));
}

// A moved-from Sha256 holds no State, so only the object moved into may be updated or finished.
Sha256::Sha256(std::unique_ptr<State> state) : state_(std::move(state)) {}
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::byte> data) {
  while (!data.empty()) {
    const ULONG n = static_cast<ULONG>(std::min(data.size(), kMaxChunk));
    // BCryptHashData takes a non-const pointer but does not write through it.
    BCryptHashData(state_->hash, reinterpret_cast<PUCHAR>(const_cast<std::byte*>(data.data())), n,
                   0);
    data = data.subspan(n);
  }
}

Sha256::Digest Sha256::finish() {
  Digest digest{};
  BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
  return digest;
}

}  // namespace tarnwick::platform
