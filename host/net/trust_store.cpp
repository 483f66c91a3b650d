#include "host/net/trust_store.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <string_view>
#include <variant>

namespace korvane::net {

namespace {

#include "host/net/builtin_trust_anchors.inc"

// Adds every certificate of a PEM text; false when the text is unreadable or holds none.
bool add_pem_certificates(X509_STORE* store, std::string_view pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (bio == nullptr) return false;
  int added = 0;
  bool ok = true;
  while (true) {
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    if (certificate == nullptr) break;
    if (X509_STORE_add_cert(store, certificate) != 1) ok = false;
    X509_free(certificate);
    ++added;
  }
  // Running out of PEM blocks leaves a "no start line" error; anything else is a broken block.
  const unsigned long error = ERR_peek_last_error();
  if (error != 0 &&
      !(ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE)) {
    ok = false;
  }
  ERR_clear_error();
  BIO_free(bio);
  return ok && added > 0;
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
  for (std::string_view pem : kBuiltinTrustAnchorsPem) {
    if (!add_pem_certificates(store.get(), pem)) return std::unexpected(std::monostate{});
  }
  for (std::string_view extra : {extra_pem_a, extra_pem_b}) {
    if (is_blank(extra)) continue;
    if (!add_pem_certificates(store.get(), extra)) return std::unexpected(std::monostate{});
  }
  return store;
}

}  // namespace korvane::net
