#include "sys/error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace kiln {
namespace {

TEST(Error, KindTravelsUpTheWrappers) {
  EXPECT_EQ(Error().kind(), ErrorKind::none);
  EXPECT_EQ(Error().withKind(ErrorKind::disk).kind(), ErrorKind::none);  // success stays success
  EXPECT_EQ(Error::msg("x").kind(), ErrorKind::other);

  Error host = Error::msg("404 Not Found").withKind(ErrorKind::status, 404);
  Error wrapped = Error::wrap("downloading a/b", Error::wrap("step", host));
  EXPECT_EQ(wrapped.text(), "downloading a/b: step: 404 Not Found");
  EXPECT_EQ(wrapped.kind(), ErrorKind::status);
  EXPECT_EQ(wrapped.status(), 404);
  EXPECT_EQ(wrapped.innermost().text(), "404 Not Found");

  Error own = Error::wrap("unpacking", host).withKind(ErrorKind::badArchive);
  EXPECT_EQ(own.kind(), ErrorKind::badArchive);
  EXPECT_EQ(own.status(), 0);
  EXPECT_EQ(own.cause()->kind(), ErrorKind::status);
}

TEST(Error, SystemWordsAreTheInnermostCause) {
  Error err = Error::fromErrno("write /x/y: z", ENOSPC);
  EXPECT_EQ(err.text(), "write /x/y: z: No space left on device");
  EXPECT_EQ(err.innermost().text(), "No space left on device");
}

Result<int> half(int n) {
  if (n % 2 != 0) return Error::msg("odd").withKind(ErrorKind::badArchive);
  return n / 2;
}

Result<int> quarter(int n) {
  int h = KILN_TRY_VALUE(half(n));
  return KILN_TRY_VALUE(half(h));
}

TEST(Error, TryValueYieldsTheValueOrReturnsTheFailure) {
  ASSERT_TRUE(quarter(12).ok());
  EXPECT_EQ(*quarter(12), 3);
  Result<int> odd = quarter(6);
  ASSERT_FALSE(odd.ok());
  EXPECT_EQ(odd.error().text(), "odd");
  EXPECT_EQ(odd.error().kind(), ErrorKind::badArchive);
}

}  // namespace
}  // namespace kiln
