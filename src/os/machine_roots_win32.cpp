/*
 * Collects the root certificates from three machine-wide registry stores as encoded bytes, one
 * string per certificate. A root present in two stores appears twice.
 */
#include <windows.h>
#include <wincrypt.h>

#include "os/machine_roots.hpp"

namespace tolva::os {

std::vector<std::string> machine_added_roots() {
  // The registry's own stores, not the logical system store, which would
  // also bring the program store's roots.
  constexpr DWORD kLocations[] = {CERT_SYSTEM_STORE_LOCAL_MACHINE, CERT_SYSTEM_STORE_LOCAL_MACHINE_GROUP_POLICY,
                                  CERT_SYSTEM_STORE_LOCAL_MACHINE_ENTERPRISE};
  std::vector<std::string> roots;
  for (const DWORD location : kLocations) {
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0,
                                     location | CERT_STORE_OPEN_EXISTING_FLAG | CERT_STORE_READONLY_FLAG, L"ROOT");
    // The open-existing flag makes a missing store fail here instead of being created; the other
    // locations are still read.
    if (store == nullptr) continue;
    // Each call frees the context passed to it, so the loop must run until null: leaving early
    // would leak the current one.
    for (PCCERT_CONTEXT cert = CertEnumCertificatesInStore(store, nullptr); cert != nullptr;
         cert = CertEnumCertificatesInStore(store, cert)) {
      if (cert->dwCertEncodingType != X509_ASN_ENCODING) continue;
      roots.emplace_back(reinterpret_cast<const char*>(cert->pbCertEncoded), cert->cbCertEncoded);
    }
    CertCloseStore(store, 0);
  }
  return roots;
}

}  // namespace tolva::os
