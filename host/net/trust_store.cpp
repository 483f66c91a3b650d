#include "host/net/trust_store.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace korvane::net {

namespace {

#include "host/net/builtin_trust_anchors.inc"

// Reads every certificate of a PEM text; nothing when the text is unreadable or holds none.
std::optional<std::vector<X509*>> read_pem_certificates(std::string_view pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (bio == nullptr) return std::nullopt;
  std::vector<X509*> certificates;
  while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    certificates.push_back(certificate);
  }
  // Running out of PEM blocks leaves a "no start line" error; anything else is a broken block.
  const unsigned long error = ERR_peek_last_error();
  const bool broken = error != 0 && !(ERR_GET_LIB(error) == ERR_LIB_PEM &&
                                      ERR_GET_REASON(error) == PEM_R_NO_START_LINE);
  ERR_clear_error();
  BIO_free(bio);
  if (broken || certificates.empty()) {
    for (X509* certificate : certificates) X509_free(certificate);
    return std::nullopt;
  }
  return certificates;
}

bool add_pem_certificates(X509_STORE* store, std::string_view pem) {
  auto certificates = read_pem_certificates(pem);
  if (!certificates) return false;
  bool ok = true;
  for (X509* certificate : *certificates) {
    ok = X509_STORE_add_cert(store, certificate) == 1 && ok;
    X509_free(certificate);
  }
  return ok;
}

// The built-in roots are constant: decoded once per process, then shared by every client's
// store (each store holds its own references). Never destroyed, so no client can outlive them.
const std::vector<X509*>* builtin_certificates() {
  static const std::vector<X509*>* const certificates = []() -> std::vector<X509*>* {
    auto* all = new std::vector<X509*>();
    for (std::string_view pem : kBuiltinTrustAnchorsPem) {
      auto one = read_pem_certificates(pem);
      if (!one) {
        for (X509* certificate : *all) X509_free(certificate);
        delete all;
        return nullptr;
      }
      all->insert(all->end(), one->begin(), one->end());
    }
    return all;
  }();
  return certificates;
}

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

void X509StoreDeleter::operator()(X509_STORE* store) const { X509_STORE_free(store); }

std::size_t builtin_trust_anchor_count() { return std::size(kBuiltinTrustAnchorsPem); }

std::expected<TrustStore, std::monostate> make_trust_store(std::string_view extra_pem_a,
                                                           std::string_view extra_pem_b) {
  TrustStore store(X509_STORE_new());
  if (!store) return std::unexpected(std::monostate{});
  const std::vector<X509*>* builtin = builtin_certificates();
  if (builtin == nullptr) return std::unexpected(std::monostate{});
  for (X509* certificate : *builtin) {
    if (X509_STORE_add_cert(store.get(), certificate) != 1) {
      return std::unexpected(std::monostate{});
    }
  }
  for (std::string_view extra : {extra_pem_a, extra_pem_b}) {
    if (is_blank(extra)) continue;
    if (!add_pem_certificates(store.get(), extra)) return std::unexpected(std::monostate{});
  }
  return store;
}

}  // namespace korvane::net
