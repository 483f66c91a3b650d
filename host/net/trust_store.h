// The set of root certificates the host HTTP client checks servers against: the built-in
// public roots plus any PEM certificates added on top. Nothing on the machine is consulted.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string_view>
#include <variant>

typedef struct x509_store_st X509_STORE;

namespace korvane::net {

struct X509StoreDeleter {
  void operator()(X509_STORE* store) const;
};
using TrustStore = std::unique_ptr<X509_STORE, X509StoreDeleter>;

std::size_t builtin_trust_anchor_count();

// Fails when a non-empty PEM text holds no certificate or an unreadable one.
std::expected<TrustStore, std::monostate> make_trust_store(std::string_view extra_pem_a,
                                                           std::string_view extra_pem_b);

}  // namespace korvane::net
