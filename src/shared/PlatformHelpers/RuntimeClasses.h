// The two runtime classes the library reaches, each through one statics interface: their activation names,
// IIDs and vtable slots, in the order the platform's interfaces declare them, and the projected calls.
#pragma once

#include <projection/activation.h>
#include <projection/receive.h>
#include <projection/string_ref.h>
#include <projection/throw.h>

#include <cstdint>
#include <string_view>

namespace Brivel::PlatformHelpers::runtime {

using projection::guid;
using projection::hresult_abi;
using projection::hstring_abi;

// ---------------------------------------------------------------------------------------------------------
// Windows.Foundation.Metadata.ApiInformation

struct IApiInformationStatics : projection::inspectable_abi {
    // The IID and the method order below belong together: calls go by slot position, so an object
    // obtained for another interface's IID would run the wrong functions.
    static constexpr guid iid{0x997439FE, 0xF681, 0x4A11, {0xB4, 0x16, 0xC1, 0x3A, 0x47, 0xE8, 0xBA, 0x36}};

    // Slots start at 6 because IUnknown takes 0 to 2 and IInspectable 3 to 5. Methods nobody calls
    // here stay declared because each holds its place: dropping one would shift every later call.
    virtual hresult_abi IsTypePresent(hstring_abi type, std::uint8_t* present) noexcept = 0;                    // 6
    virtual hresult_abi IsMethodPresent(hstring_abi type, hstring_abi method, std::uint8_t* present) noexcept = 0; // 7
    virtual hresult_abi IsMethodPresentWithArity(hstring_abi type, hstring_abi method, std::uint32_t arity,
                                                 std::uint8_t* present) noexcept = 0;                           // 8
    virtual hresult_abi IsEventPresent(hstring_abi type, hstring_abi event, std::uint8_t* present) noexcept = 0; // 9
    virtual hresult_abi IsPropertyPresent(hstring_abi type, hstring_abi property,
                                          std::uint8_t* present) noexcept = 0;                                 // 10
    virtual hresult_abi IsReadOnlyPropertyPresent(hstring_abi type, hstring_abi property,
                                                  std::uint8_t* present) noexcept = 0;                         // 11
    virtual hresult_abi IsWriteablePropertyPresent(hstring_abi type, hstring_abi property,
                                                   std::uint8_t* present) noexcept = 0;                        // 12
    virtual hresult_abi IsEnumNamedValuePresent(hstring_abi type, hstring_abi value,
                                                std::uint8_t* present) noexcept = 0;                           // 13
    // The one slot ApiInformation calls. It takes the major version only, and the answer comes
    // back through the pointer as a byte, apart from the HRESULT.
    virtual hresult_abi IsApiContractPresentByMajor(hstring_abi contract, std::uint16_t major,
                                                    std::uint8_t* present) noexcept = 0;                       // 14
    virtual hresult_abi IsApiContractPresentByMajorAndMinor(hstring_abi contract, std::uint16_t major,
                                                            std::uint16_t minor,
                                                            std::uint8_t* present) noexcept = 0;               // 15
};

// Used as a type only: get_statics receives nothing but this class as its template argument, so
// the class and interface to reach are told by the two members below.
struct ApiInformation {
    static constexpr std::u16string_view name = u"Windows.Foundation.Metadata.ApiInformation";
    using statics = IApiInformationStatics;

    // Size is deduced from the literal and counts its terminating zero, which a string's length
    // must not include: u"Windows.Foundation.UniversalApiContract" gives Size 40 and a view of 39
    // characters.
    template <std::size_t Size>
    static bool IsApiContractPresent(char16_t const (&contract)[Size], std::uint16_t const major) {
        // Held in a local until the function returns, because the lambdas below carry only the raw
        // pointer taken from it.
        auto const statics = projection::get_statics<ApiInformation>();
        IApiInformationStatics* const object = statics.get();
        // Both lambdas are noexcept, so a failure travels out as part of the result and becomes an
        // exception only after the string reference is done with.
        auto const present = projection::with_string_ref(
            std::u16string_view(contract, Size - 1), [object, major](hstring_abi const name) noexcept {
                return projection::receive<std::uint8_t>([object, name, major](std::uint8_t* const out) noexcept {
                    return object->IsApiContractPresentByMajor(name, major, out);
                });
            });
        // Has to come before the value is read: a failed call taken for false would be remembered
        // as the answer for the life of the process.
        projection::check(present);
        return present.value != 0;
    }
};

// ---------------------------------------------------------------------------------------------------------
// Windows.Devices.Haptics.KnownSimpleHapticsControllerWaveforms

struct IKnownSimpleHapticsControllerWaveformsStatics2 : projection::inspectable_abi {
    static constexpr guid iid{0xA7D24C27, 0xB79D, 0x510A, {0xBF, 0x79, 0xFF, 0x6D, 0x49, 0x17, 0x3E, 0x1D}};

    // All the getters share one signature, so a wrong order would still compile and quietly return
    // another tool's id. Without ChiselMarkerContinuous, for example, EraserContinuous would move
    // from slot 8 to 7 and read the chisel marker's waveform.
    virtual hresult_abi BrushContinuous(std::uint16_t* value) noexcept = 0;        // 6
    virtual hresult_abi ChiselMarkerContinuous(std::uint16_t* value) noexcept = 0; // 7
    virtual hresult_abi EraserContinuous(std::uint16_t* value) noexcept = 0;       // 8
    virtual hresult_abi Error(std::uint16_t* value) noexcept = 0;                  // 9
    virtual hresult_abi GalaxyPenContinuous(std::uint16_t* value) noexcept = 0;    // 10
    virtual hresult_abi Hover(std::uint16_t* value) noexcept = 0;                  // 11
    virtual hresult_abi InkContinuous(std::uint16_t* value) noexcept = 0;          // 12
    virtual hresult_abi MarkerContinuous(std::uint16_t* value) noexcept = 0;       // 13
    virtual hresult_abi PencilContinuous(std::uint16_t* value) noexcept = 0;       // 14
    virtual hresult_abi Success(std::uint16_t* value) noexcept = 0;                // 15
};

struct KnownSimpleHapticsControllerWaveforms {
    static constexpr std::u16string_view name = u"Windows.Devices.Haptics.KnownSimpleHapticsControllerWaveforms";
    using statics = IKnownSimpleHapticsControllerWaveformsStatics2;
    using getter = hresult_abi (IKnownSimpleHapticsControllerWaveformsStatics2::*)(std::uint16_t*) noexcept;

    // Reads one waveform property; Getter names it.
    template <getter Getter>
    static std::uint16_t Read() {
        // No version check happens here. The public functions promise not to touch this class
        // where IsRunningWin11() is false, so that question has to be settled before Read is
        // called.
        auto const statics = projection::get_statics<KnownSimpleHapticsControllerWaveforms>();
        IKnownSimpleHapticsControllerWaveformsStatics2* const object = statics.get();
        // Getter is a compile-time constant and needs no capture. The call through it is still
        // virtual: &IKnownSimpleHapticsControllerWaveformsStatics2::InkContinuous goes to slot 12
        // of the object's vtable.
        auto const value = projection::receive<std::uint16_t>(
            [object](std::uint16_t* const out) noexcept { return (object->*Getter)(out); });
        // A failure must leave as an exception, since 0 is a valid answer and could not signal it.
        projection::check(value);
        return value.value;
    }
};

} // namespace Brivel::PlatformHelpers::runtime
