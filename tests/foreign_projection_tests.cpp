// A host with a projection of its own in namespace winrt: another winrt::hresult_error, of another layout.
// It declares the library's functions itself rather than including the library's header, as a host that
// binds them by name does. The C++ runtime matches exception types by name, so the library's exceptions must
// have names of their own: this host's handlers for its own types must never catch them.

#include "standin_client.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

namespace Brivel::PlatformHelpers {
bool IsRunningWin11();
namespace KnownSimpleHapticsControllerWaveformsHelper {
std::uint16_t BrushContinuous();
}
} // namespace Brivel::PlatformHelpers

namespace winrt {

// The other projection's types: a vtable first, then a code. Were the library's object (a bare code) caught
// as one of these, code() would read the code as a vtable pointer.
class hresult_error {
public:
    virtual ~hresult_error() = default;
    virtual std::int32_t code() const { return code_; }

private:
    std::int32_t code_ = 0;
};

struct hresult_access_denied : hresult_error {};

} // namespace winrt

namespace {

enum class Caught { nothing, as_the_hosts_own_type, by_catch_all };

void PrintTo(Caught const caught, std::ostream* const out) {
    *out << (caught == Caught::nothing ? "nothing thrown"
             : caught == Caught::as_the_hosts_own_type ? "caught as the host's own type"
                                                        : "caught by catch (...)");
}

template <typename HostType, typename Call>
Caught CatchAs(Call const call) {
    try {
        call();
        return Caught::nothing;
    } catch (HostType const&) {
        return Caught::as_the_hosts_own_type;
    } catch (...) {
        return Caught::by_catch_all;
    }
}

TEST(ForeignProjection, ItsOwnHresultErrorTypesNeverCatchTheLibrarys) {
    STANDIN(StandinInject)(standin::kContractQuery, standin::Code(0x80070005u), 2);
    EXPECT_EQ(CatchAs<winrt::hresult_error>(Brivel::PlatformHelpers::IsRunningWin11), Caught::by_catch_all);
    EXPECT_EQ(CatchAs<winrt::hresult_access_denied>(Brivel::PlatformHelpers::IsRunningWin11), Caught::by_catch_all);
    EXPECT_TRUE(Brivel::PlatformHelpers::IsRunningWin11());

    STANDIN(StandinInject)("BrushContinuous", standin::Code(0x80070005u), 1);
    EXPECT_EQ(CatchAs<winrt::hresult_error>(Brivel::PlatformHelpers::KnownSimpleHapticsControllerWaveformsHelper::
                                                BrushContinuous),
              Caught::by_catch_all);
}

} // namespace
