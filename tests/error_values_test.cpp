// The error values themselves: a Status's cause, a Result of a type without
// a default constructor, and running out of memory found without a throw.
#include "omniremap/status.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "panorama.h"
#include "report.h"

namespace {

using omniremap::ErrorCode;
using omniremap::Result;
using omniremap::Status;

// The first cause found stands; a caller passing a failure on with its own
// words and no cause keeps it, and a marked failure without any is `other`.
TEST(StatusCause, FirstCauseStandsAndUnnamedIsOther)
{
    Status status;
    EXPECT_EQ(status.error(), ErrorCode::none);
    omniremap::fail(status, ErrorCode::io, "Error reading file %s\n", "x.pfm");
    omniremap::fail(status, "No such image:%s!\n", "x.pfm");
    omniremap::fail(status, ErrorCode::format);
    EXPECT_EQ(status.error(), ErrorCode::io);
    EXPECT_EQ(status.message, "Error reading file x.pfm\nNo such image:x.pfm!\n");

    Status bare;
    bare.failed = true;  // as a front end marks one by hand
    EXPECT_EQ(bare.error(), ErrorCode::other);
    Status unnamed;
    omniremap::fail(unnamed, "A line\n");
    omniremap::fail(unnamed, ErrorCode::out_of_memory);
    EXPECT_EQ(unnamed.error(), ErrorCode::out_of_memory);

    // Lines of the older units carry their cause through the scope.
    Status scoped;
    {
        omniremap::ReportScope scope(scoped);
        omniremap::report_line(ErrorCode::format, "Bad %s header\n", "PFM");
    }
    omniremap::fail(scoped);
    EXPECT_EQ(scoped.error(), ErrorCode::format);
    EXPECT_EQ(Status::failure("x\n").error(), ErrorCode::other);
    EXPECT_EQ(Status::failure(ErrorCode::unsupported, "y\n").error(), ErrorCode::unsupported);
}

// A value with no default constructor, owning memory, so that a copy or a
// move done wrong shows as a leak or a double free under the sanitizers.
struct Named {
    explicit Named(std::string text) : name(std::make_unique<std::string>(std::move(text))) {}
    Named(const Named& other) : name(std::make_unique<std::string>(*other.name)) {}
    Named(Named&&) noexcept = default;
    Named& operator=(const Named& other)
    {
        name = std::make_unique<std::string>(*other.name);
        return *this;
    }
    Named& operator=(Named&&) noexcept = default;
    std::unique_ptr<std::string> name;
};

Result<Named> make(bool good)
{
    if (!good) return Status::failure(ErrorCode::invalid_argument, "refused\n");
    return Named("made");
}

TEST(ResultValue, NoDefaultConstructorNeeded)
{
    Result<Named> good = make(true);
    ASSERT_TRUE(good.ok());
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(*good.value.name, "made");
    const Result<Named> bad = make(false);
    EXPECT_FALSE(bad.ok());
    EXPECT_FALSE(bad.has_value());
    EXPECT_EQ(bad.status.error(), ErrorCode::invalid_argument);

    // Every way of copying and moving between holding and empty results.
    Result<Named> copy = good;
    EXPECT_EQ(*copy.value.name, "made");
    Result<Named> emptied = bad;
    EXPECT_FALSE(emptied.has_value());
    emptied = good;
    ASSERT_TRUE(emptied.has_value());
    EXPECT_EQ(*emptied.value.name, "made");
    emptied = bad;
    EXPECT_FALSE(emptied.has_value());
    EXPECT_FALSE(emptied.ok());
    Result<Named> moved = std::move(copy);
    EXPECT_EQ(*moved.value.name, "made");
    moved = make(false);
    EXPECT_FALSE(moved.has_value());
    moved = make(true);
    EXPECT_EQ(*moved.value.name, "made");
}

// A plane too large to have is refused as false, leaving an empty plane,
// and the next allocation is the ordinary one.
TEST(PlaneAllocation, RunningOutOfMemoryIsAnAnswerNotAThrow)
{
    omniremap::Plane plane(4, 1.0f);
    EXPECT_FALSE(omniremap::allocate_plane_unfilled(plane, SIZE_MAX / 2));
    EXPECT_TRUE(plane.empty());
    // Within what a vector may hold, beyond what any machine maps.
    EXPECT_FALSE(omniremap::allocate_plane_unfilled(plane, std::size_t{1} << 58));
    EXPECT_TRUE(plane.empty());
    for (const std::size_t count : {std::size_t{0}, std::size_t{5}, std::size_t{1} << 20}) {
        ASSERT_TRUE(omniremap::allocate_plane_unfilled(plane, count)) << count;
        EXPECT_EQ(plane.size(), count);
        if (count > 0) plane[count - 1] = 2.0f;
    }
    // A buffer made after does not take a block meant for another.
    omniremap::Plane other(3, 0.5f);
    EXPECT_EQ(other.size(), 3u);
    EXPECT_EQ(other[2], 0.5f);
}

}  // namespace
