#include "fetch/transfer.h"

#include <gtest/gtest.h>

#include "fetch/http.h"
#ifndef _WIN32
#include "support/tlshost.h"
#endif

namespace kiln::fetch {
namespace {

// The sentence is found however far the transfer's failure was wrapped, without a doubled full stop;
// other failures have none.
TEST(Transfer, SecureFailureSentence) {
  Error secure = Error::wrap("the secure connection to example.org failed",
                             Error::msg("schannel: SEC_E_UNTRUSTED_ROOT (0x80090325) - The certificate chain was "
                                        "issued by an authority that is not trusted."))
                     .withKind(ErrorKind::secure);
  const std::string want =
      "The secure connection to example.org failed: schannel: SEC_E_UNTRUSTED_ROOT (0x80090325) - The "
      "certificate chain was issued by an authority that is not trusted. A proxy or security program may be "
      "in the way.";
  EXPECT_EQ(secureFailureSentence(secure), want);
  EXPECT_EQ(secureFailureSentence(Error::wrap("release of quillon/zorbo-kiln", secure)), want);
  EXPECT_EQ(secureFailureSentence(Error::msg("Could not resolve host: example.org", ErrorKind::unreachable)), "");
}

#ifndef _WIN32
// A release query to a host whose certificate does not verify fails as a secure channel, with the host.
TEST(Transfer, ACertificateThatDoesNotVerifyIsASecureFailure) {
  testing::TlsHost tls;
  tls.serve("/releases", "[]");
  auto got = get(tls.base() + "/releases");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().kind(), ErrorKind::secure);
  EXPECT_EQ(secureFailureSentence(got.error()),
            "The secure connection to 127.0.0.1 failed: SSL certificate problem: self-signed certificate. A "
            "proxy or security program may be in the way.");
  EXPECT_EQ(tls.requests(), 0);
}
#endif

}  // namespace
}  // namespace kiln::fetch
