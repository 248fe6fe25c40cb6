// The description tables of the Direct3D, DirectDraw and DirectInput result codes. Each table is
// sorted by the code taken as an unsigned 32-bit number and searched by bisection; the compiler
// checks the order, so a misplaced or doubled entry does not build.

#include <algorithm>
#include <iterator>
#include <span>

#include "diagnostics/DXTools.h"

using namespace platform;

namespace {

struct TResultText {
    std::uint32_t Code;
    std::string_view Text;
};

constexpr TResultText Entry(HRESULT code, std::string_view text)
{
    return {static_cast<std::uint32_t>(code), text};
}

constexpr TResultText D3DEntry(std::uint32_t code, std::string_view name)
{
    return Entry(MakeDDFailure(code), name);
}

// Sorted, without doubles, and every text a real answer.
constexpr bool IsWellFormed(std::span<const TResultText> table)
{
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].Text.empty() || table[i].Text.starts_with(kUnrecognizedError))
            return false;
        if (i > 0 && table[i - 1].Code >= table[i].Code)
            return false;
    }
    return true;
}

constexpr std::string_view Find(std::span<const TResultText> table, HRESULT code)
{
    const auto key = static_cast<std::uint32_t>(code);
    const auto found = std::lower_bound(table.begin(), table.end(), key,
                                        [](const TResultText& entry, std::uint32_t wanted) {
                                            return entry.Code < wanted;
                                        });
    if (found != table.end() && found->Code == key)
        return found->Text;
    return kUnrecognizedError;
}

// Direct3D immediate mode: the symbolic names of its result constants.
constexpr TResultText kDirect3DTexts[] = {
    D3DEntry(700, "D3DERR_BADMAJORVERSION"),
    D3DEntry(701, "D3DERR_BADMINORVERSION"),
    D3DEntry(705, "D3DERR_INVALID_DEVICE"),
    D3DEntry(706, "D3DERR_INITFAILED"),
    D3DEntry(707, "D3DERR_DEVICEAGGREGATED"),
    D3DEntry(710, "D3DERR_EXECUTE_CREATE_FAILED"),
    D3DEntry(711, "D3DERR_EXECUTE_DESTROY_FAILED"),
    D3DEntry(712, "D3DERR_EXECUTE_LOCK_FAILED"),
    D3DEntry(713, "D3DERR_EXECUTE_UNLOCK_FAILED"),
    D3DEntry(714, "D3DERR_EXECUTE_LOCKED"),
    D3DEntry(715, "D3DERR_EXECUTE_NOT_LOCKED"),
    D3DEntry(716, "D3DERR_EXECUTE_FAILED"),
    D3DEntry(717, "D3DERR_EXECUTE_CLIPPED_FAILED"),
    D3DEntry(720, "D3DERR_TEXTURE_NO_SUPPORT"),
    D3DEntry(721, "D3DERR_TEXTURE_CREATE_FAILED"),
    D3DEntry(722, "D3DERR_TEXTURE_DESTROY_FAILED"),
    D3DEntry(723, "D3DERR_TEXTURE_LOCK_FAILED"),
    D3DEntry(724, "D3DERR_TEXTURE_UNLOCK_FAILED"),
    D3DEntry(725, "D3DERR_TEXTURE_LOAD_FAILED"),
    D3DEntry(726, "D3DERR_TEXTURE_SWAP_FAILED"),
    D3DEntry(727, "D3DERR_TEXTURE_LOCKED"),
    D3DEntry(728, "D3DERR_TEXTURE_NOT_LOCKED"),
    D3DEntry(729, "D3DERR_TEXTURE_GETSURF_FAILED"),
    D3DEntry(730, "D3DERR_MATRIX_CREATE_FAILED"),
    D3DEntry(731, "D3DERR_MATRIX_DESTROY_FAILED"),
    D3DEntry(732, "D3DERR_MATRIX_SETDATA_FAILED"),
    D3DEntry(733, "D3DERR_MATRIX_GETDATA_FAILED"),
    D3DEntry(734, "D3DERR_SETVIEWPORTDATA_FAILED"),
    D3DEntry(735, "D3DERR_INVALIDCURRENTVIEWPORT"),
    D3DEntry(736, "D3DERR_INVALIDPRIMITIVETYPE"),
    D3DEntry(737, "D3DERR_INVALIDVERTEXTYPE"),
    D3DEntry(738, "D3DERR_TEXTURE_BADSIZE"),
    D3DEntry(739, "D3DERR_INVALIDRAMPTEXTURE"),
    D3DEntry(740, "D3DERR_MATERIAL_CREATE_FAILED"),
    D3DEntry(741, "D3DERR_MATERIAL_DESTROY_FAILED"),
    D3DEntry(742, "D3DERR_MATERIAL_SETDATA_FAILED"),
    D3DEntry(743, "D3DERR_MATERIAL_GETDATA_FAILED"),
    D3DEntry(744, "D3DERR_INVALIDPALETTE"),
    D3DEntry(745, "D3DERR_ZBUFF_NEEDS_SYSTEMMEMORY"),
    D3DEntry(746, "D3DERR_ZBUFF_NEEDS_VIDEOMEMORY"),
    D3DEntry(747, "D3DERR_SURFACENOTINVIDMEM"),
    D3DEntry(750, "D3DERR_LIGHT_SET_FAILED"),
    D3DEntry(751, "D3DERR_LIGHTHASVIEWPORT"),
    D3DEntry(752, "D3DERR_LIGHTNOTINTHISVIEWPORT"),
    D3DEntry(760, "D3DERR_SCENE_IN_SCENE"),
    D3DEntry(761, "D3DERR_SCENE_NOT_IN_SCENE"),
    D3DEntry(762, "D3DERR_SCENE_BEGIN_FAILED"),
    D3DEntry(763, "D3DERR_SCENE_END_FAILED"),
    D3DEntry(770, "D3DERR_INBEGIN"),
    D3DEntry(771, "D3DERR_NOTINBEGIN"),
    D3DEntry(772, "D3DERR_NOVIEWPORTS"),
    D3DEntry(773, "D3DERR_VIEWPORTDATANOTSET"),
    D3DEntry(774, "D3DERR_VIEWPORTHASNODEVICE"),
    D3DEntry(775, "D3DERR_NOCURRENTVIEWPORT"),
    D3DEntry(2048, "D3DERR_INVALIDVERTEXFORMAT"),
    D3DEntry(2050, "D3DERR_COLORKEYATTACHED"),
    D3DEntry(2060, "D3DERR_VERTEXBUFFEROPTIMIZED"),
    D3DEntry(2061, "D3DERR_VBUF_CREATE_FAILED"),
    D3DEntry(2062, "D3DERR_VERTEXBUFFERLOCKED"),
    D3DEntry(2070, "D3DERR_ZBUFFER_NOTPRESENT"),
    D3DEntry(2071, "D3DERR_STENCILBUFFER_NOTPRESENT"),
    D3DEntry(2072, "D3DERR_WRONGTEXTUREFORMAT"),
    D3DEntry(2073, "D3DERR_UNSUPPORTEDCOLOROPERATION"),
    D3DEntry(2074, "D3DERR_UNSUPPORTEDCOLORARG"),
    D3DEntry(2075, "D3DERR_UNSUPPORTEDALPHAOPERATION"),
    D3DEntry(2076, "D3DERR_UNSUPPORTEDALPHAARG"),
    D3DEntry(2077, "D3DERR_TOOMANYOPERATIONS"),
    D3DEntry(2078, "D3DERR_CONFLICTINGTEXTUREFILTER"),
    D3DEntry(2079, "D3DERR_UNSUPPORTEDFACTORVALUE"),
    D3DEntry(2081, "D3DERR_CONFLICTINGRENDERSTATE"),
    D3DEntry(2082, "D3DERR_UNSUPPORTEDTEXTUREFILTER"),
    D3DEntry(2083, "D3DERR_TOOMANYPRIMITIVES"),
    D3DEntry(2084, "D3DERR_INVALIDMATRIX"),
    D3DEntry(2085, "D3DERR_TOOMANYVERTICES"),
    D3DEntry(2086, "D3DERR_CONFLICTINGTEXTUREPALETTE"),
};
static_assert(IsWellFormed(kDirect3DTexts));

// DirectDraw, with the general COM failures it returns. DD_FALSE (1) is deliberately absent: the
// code 1 is DirectInput's to describe.
constexpr TResultText kDirectDrawTexts[] = {
    Entry(E_NOTIMPL, "The operation is not supported."),
    Entry(E_NOINTERFACE, "The object does not support the requested interface."),
    Entry(E_FAIL, "Generic failure."),
    Entry(CLASS_E_NOAGGREGATION, "The object cannot be created as part of an aggregate."),
    Entry(CO_E_NOTINITIALIZED, "The DirectDraw object was created through COM and has not been "
                               "initialized yet."),
    Entry(E_OUTOFMEMORY, "DirectDraw has not enough memory to carry out the operation."),
    Entry(E_INVALIDARG, "A parameter passed to the method is not valid."),
    Entry(DDERR_ALREADYINITIALIZED, "The object is already initialized."),
    Entry(DDERR_CANNOTATTACHSURFACE, "The surface cannot be attached to the requested surface."),
    Entry(DDERR_CANNOTDETACHSURFACE, "The surface cannot be detached from the requested surface."),
    Entry(DDERR_CURRENTLYNOTAVAIL, "This is not supported at the moment."),
    Entry(DDERR_EXCEPTION, "An exception occurred while the operation was carried out."),
    Entry(DDERR_HEIGHTALIGN, "The height of the rectangle is not a multiple of the required "
                             "alignment."),
    Entry(DDERR_INCOMPATIBLEPRIMARY, "The requested primary surface does not match the existing "
                                     "primary surface."),
    Entry(DDERR_INVALIDCAPS, "One or more of the capability bits passed are not valid."),
    Entry(DDERR_INVALIDCLIPLIST, "DirectDraw does not support the given clip list."),
    Entry(DDERR_INVALIDMODE, "DirectDraw does not support the requested display mode."),
    Entry(DDERR_INVALIDOBJECT, "DirectDraw was given a pointer that is not a valid DirectDraw "
                               "object."),
    Entry(DDERR_INVALIDPIXELFORMAT, "The given pixel format is not valid."),
    Entry(DDERR_INVALIDRECT, "The given rectangle is not valid."),
    Entry(DDERR_LOCKEDSURFACES, "The operation cannot be carried out while surfaces are locked."),
    Entry(DDERR_NO3D, "No 3D hardware or emulation is present."),
    Entry(DDERR_NOALPHAHW, "No alpha acceleration hardware is present or available."),
    Entry(DDERR_NOCLIPLIST, "No clip list is available."),
    Entry(DDERR_NOCOLORCONVHW, "No color conversion hardware is present or available."),
    Entry(DDERR_NOCOOPERATIVELEVELSET, "The operation needs a cooperative level, and none has "
                                       "been set."),
    Entry(DDERR_NOCOLORKEY, "The surface has no color key."),
    Entry(DDERR_NOCOLORKEYHW, "The hardware does not support a destination color key."),
    Entry(DDERR_NODIRECTDRAWSUPPORT, "The display driver does not support DirectDraw."),
    Entry(DDERR_NOEXCLUSIVEMODE, "The operation needs exclusive mode, which the application does "
                                 "not hold."),
    Entry(DDERR_NOFLIPHW, "The hardware cannot flip visible surfaces."),
    Entry(DDERR_NOGDI, "No GDI is present."),
    Entry(DDERR_NOMIRRORHW, "No mirroring hardware is present or available."),
    Entry(DDERR_NOTFOUND, "The requested item was not found."),
    Entry(DDERR_NOOVERLAYHW, "No overlay hardware is present or available."),
    Entry(DDERR_OVERLAPPINGRECTS, "Source and destination rectangles on the same surface "
                                  "overlap."),
    Entry(DDERR_NORASTEROPHW, "The hardware does not support the raster operation."),
    Entry(DDERR_NOROTATIONHW, "No rotation hardware is present or available."),
    Entry(DDERR_NOSTRETCHHW, "The hardware does not support stretching."),
    Entry(DDERR_NOT4BITCOLOR, "The operation needs a surface with a 4-bit palette."),
    Entry(DDERR_NOT4BITCOLORINDEX, "The operation needs a surface with a 4-bit palette that "
                                   "indexes an 8-bit palette."),
    Entry(DDERR_NOT8BITCOLOR, "The operation needs a surface with an 8-bit palette."),
    Entry(DDERR_NOTEXTUREHW, "No texture mapping hardware is present or available."),
    Entry(DDERR_NOVSYNCHW, "The hardware cannot synchronize with the vertical blank."),
    Entry(DDERR_NOZBUFFERHW, "The hardware does not support a z-buffer."),
    Entry(DDERR_NOZOVERLAYHW, "The hardware cannot order overlay surfaces by depth."),
    Entry(DDERR_OUTOFCAPS, "The hardware the operation needs is already in use."),
    Entry(DDERR_OUTOFVIDEOMEMORY, "Not enough display memory is left for the operation."),
    Entry(DDERR_OVERLAYCANTCLIP, "The hardware cannot clip an overlay."),
    Entry(DDERR_OVERLAYCOLORKEYONLYONEACTIVE, "Only one color key can be active on an overlay at "
                                              "a time."),
    Entry(DDERR_PALETTEBUSY, "The palette is locked by another thread."),
    Entry(DDERR_COLORKEYNOTSET, "No source color key has been set for the operation."),
    Entry(DDERR_SURFACEALREADYATTACHED, "The surface is already attached to that surface."),
    Entry(DDERR_SURFACEALREADYDEPENDENT, "The surface already depends on that surface."),
    Entry(DDERR_SURFACEBUSY, "The surface is locked by another thread and cannot be accessed."),
    Entry(DDERR_CANTLOCKSURFACE, "The primary surface cannot be locked without display control "
                                 "interface support."),
    Entry(DDERR_SURFACEISOBSCURED, "The surface is obscured, so access to it is refused."),
    Entry(DDERR_SURFACELOST, "The memory of the surface is gone; the surface must be restored."),
    Entry(DDERR_SURFACENOTATTACHED, "The requested surface is not attached."),
    Entry(DDERR_TOOBIGHEIGHT, "The requested height is too large."),
    Entry(DDERR_TOOBIGSIZE, "The requested size is too large."),
    Entry(DDERR_TOOBIGWIDTH, "The requested width is too large."),
    Entry(DDERR_UNSUPPORTEDFORMAT, "DirectDraw does not support the pixel format."),
    Entry(DDERR_UNSUPPORTEDMASK, "DirectDraw does not support the color masks of the pixel "
                                 "format."),
    Entry(DDERR_VERTICALBLANKINPROGRESS, "A vertical blank is in progress."),
    Entry(DDERR_WASSTILLDRAWING, "The previous blit to or from this surface has not finished."),
    Entry(DDERR_XALIGN, "The rectangle is not aligned to the required boundary."),
    Entry(DDERR_INVALIDDIRECTDRAWGUID, "The identifier passed is not that of a DirectDraw "
                                       "driver."),
    Entry(DDERR_DIRECTDRAWALREADYCREATED, "This process has already created a DirectDraw object "
                                          "for this driver."),
    Entry(DDERR_NODIRECTDRAWHW, "The driver has no hardware support, so no hardware-only "
                                "DirectDraw object can be created."),
    Entry(DDERR_PRIMARYSURFACEALREADYEXISTS, "This process has already created a primary "
                                             "surface."),
    Entry(DDERR_NOEMULATION, "Software emulation is not available."),
    Entry(DDERR_REGIONTOOSMALL, "The region passed to the clipper is too small."),
    Entry(DDERR_CLIPPERISUSINGHWND, "The clipper follows a window, so no clip list can be set."),
    Entry(DDERR_NOCLIPPERATTACHED, "No clipper is attached to the surface."),
    Entry(DDERR_NOHWND, "No window has been set with the cooperative level."),
    Entry(DDERR_HWNDSUBCLASSED, "DirectDraw has subclassed the window, so its state cannot be "
                                "restored."),
    Entry(DDERR_HWNDALREADYSET, "The cooperative level window is already set and cannot change "
                                "while surfaces or palettes exist."),
    Entry(DDERR_NOPALETTEATTACHED, "No palette is attached to the surface."),
    Entry(DDERR_NOPALETTEHW, "The hardware does not support 16- or 256-color palettes."),
    Entry(DDERR_BLTFASTCANTCLIP, "A fast blit cannot clip, and a clipper is attached to the "
                                 "source surface."),
    Entry(DDERR_NOBLTHW, "No blitting hardware is present."),
    Entry(DDERR_NODDROPSHW, "No hardware for DirectDraw raster operations is present."),
    Entry(DDERR_OVERLAYNOTVISIBLE, "The overlay is hidden, so its position cannot be read."),
    Entry(DDERR_NOOVERLAYDEST, "The overlay has no destination yet, so its position cannot be "
                               "read."),
    Entry(DDERR_INVALIDPOSITION, "The overlay cannot be placed at that position on its "
                                 "destination."),
    Entry(DDERR_NOTAOVERLAYSURFACE, "The surface is not an overlay surface."),
    Entry(DDERR_EXCLUSIVEMODEALREADYSET, "Another application already holds exclusive mode."),
    Entry(DDERR_NOTFLIPPABLE, "The surface cannot be flipped."),
    Entry(DDERR_CANTDUPLICATE, "Primary, 3D and implicitly created surfaces cannot be "
                               "duplicated."),
    Entry(DDERR_NOTLOCKED, "The surface is not locked, so it cannot be unlocked."),
    Entry(DDERR_CANTCREATEDC, "No device context can be created for the surface."),
    Entry(DDERR_NODC, "No device context exists for the surface."),
    Entry(DDERR_WRONGMODE, "The surface was created in another display mode and cannot be "
                           "restored."),
    Entry(DDERR_IMPLICITLYCREATED, "The surface was created implicitly and cannot be restored on "
                                   "its own."),
    Entry(DDERR_NOTPALETTIZED, "The surface does not use a palette."),
    Entry(DDERR_UNSUPPORTEDMODE, "The display is in a mode that is not supported."),
    Entry(DDERR_NOMIPMAPHW, "No mipmap texture hardware is present or available."),
    Entry(DDERR_INVALIDSURFACETYPE, "The surface is of the wrong type for the operation."),
    Entry(DDERR_NOOPTIMIZEHW, "The device does not support optimized surfaces."),
    Entry(DDERR_NOTLOADED, "The surface is optimized and has no memory yet."),
    Entry(DDERR_NOFOCUSWINDOW, "An exclusive mode device window cannot be created without a "
                               "focus window."),
    Entry(DDERR_DCALREADYCREATED, "A device context has already been handed out for this "
                                  "surface; only one is allowed."),
    Entry(DDERR_NONONLOCALVIDMEM, "The driver does not support non-local display memory."),
    Entry(DDERR_CANTPAGELOCK, "The surface could not be page-locked."),
    Entry(DDERR_CANTPAGEUNLOCK, "The surface could not be page-unlocked."),
    Entry(DDERR_NOTPAGELOCKED, "The surface is not page-locked, so it cannot be page-unlocked."),
    Entry(DDERR_MOREDATA, "There is more data than the given buffer can hold."),
    Entry(DDERR_VIDEONOTACTIVE, "The video port is not active."),
    Entry(DDERR_DEVICEDOESNTOWNSURFACE, "The surface belongs to another DirectDraw device and "
                                        "cannot be used by this one."),
};
static_assert(IsWellFormed(kDirectDrawTexts));

// DirectInput, with its positive informational results first.
constexpr TResultText kDirectInputTexts[] = {
    Entry(DI_BUFFEROVERFLOW, "The device buffer overflowed and input data was lost, or the "
                             "device is not attached, or the change had no effect."),
    Entry(DI_POLLEDDEVICE, "The device is polled: its data changes only when it is polled."),
    Entry(DI_DOWNLOADSKIPPED, "The effect parameters were changed, but the effect was not "
                              "downloaded to the device."),
    Entry(DI_EFFECTRESTARTED, "The effect was stopped and started again to apply the new "
                              "parameters."),
    Entry(DI_TRUNCATED, "Effect parameters beyond what the device supports were cut back to the "
                        "nearest supported values."),
    Entry(DI_TRUNCATEDANDRESTARTED, "Effect parameters were cut back to supported values, and "
                                    "the effect was started again."),
    Entry(DIERR_PENDING, "The data is not available yet; the operation is still pending."),
    Entry(DIERR_UNSUPPORTED, "DirectInput does not support this operation."),
    Entry(DIERR_NOINTERFACE, "The DirectInput object does not support the requested interface."),
    Entry(DIERR_GENERIC, "An undetermined error occurred inside DirectInput."),
    Entry(DIERR_NOAGGREGATION, "DirectInput objects cannot be aggregated."),
    Entry(DIERR_DEVICENOTREG, "The device is not registered with DirectInput."),
    Entry(DIERR_INSUFFICIENTPRIVS, "The caller lacks the privileges for this operation."),
    Entry(DIERR_DEVICEFULL, "The device has no room left for another effect."),
    Entry(DIERR_MOREDATA, "Not all data fitted into the given buffer."),
    Entry(DIERR_NOTDOWNLOADED, "The effect is not downloaded to the device."),
    Entry(DIERR_HASEFFECTS, "The device still holds downloaded effects and cannot be reset."),
    Entry(DIERR_NOTEXCLUSIVEACQUIRED, "The operation needs the device acquired in exclusive "
                                      "mode."),
    Entry(DIERR_INCOMPLETEEFFECT, "The effect cannot be downloaded because parameters are "
                                  "missing."),
    Entry(DIERR_NOTBUFFERED, "The device is not set up for buffered data."),
    Entry(DIERR_EFFECTPLAYING, "The parameters cannot be changed while the effect is playing."),
    Entry(DIERR_NOTFOUND, "The requested device or object does not exist."),
    Entry(DIERR_OTHERAPPHASPRIO, "Access denied: another application has priority on the "
                                 "device, or the property is read-only, or a handle is already "
                                 "set."),
    Entry(DIERR_NOTACQUIRED, "The operation needs the device acquired, and it is not."),
    Entry(DIERR_OUTOFMEMORY, "DirectInput could not allocate enough memory for the call."),
    Entry(DIERR_NOTINITIALIZED, "The DirectInput object has not been initialized."),
    Entry(DIERR_INPUTLOST, "Access to the input device was lost; it must be acquired again."),
    Entry(DIERR_INVALIDPARAM, "A parameter passed to DirectInput is not valid, or the object is "
                              "not in a state that allows the call."),
    Entry(DIERR_BADDRIVERVER, "The device driver does not work with this version of "
                              "DirectInput."),
    Entry(DIERR_ACQUIRED, "The operation cannot be carried out while the device is acquired."),
    Entry(DIERR_OLDDIRECTINPUTVERSION, "The application needs a newer version of DirectInput."),
    Entry(DIERR_BETADIRECTINPUTVERSION, "The application was written for a prerelease version of "
                                        "DirectInput that is no longer supported."),
    Entry(DIERR_ALREADYINITIALIZED, "The DirectInput object is already initialized."),
};
static_assert(IsWellFormed(kDirectInputTexts));

constexpr std::string_view kBeforeUnknownCode = ": $";

} // namespace

std::string_view Direct3DErrorText(HRESULT code)
{
    return Find(kDirect3DTexts, code);
}

std::string_view DirectDrawErrorText(HRESULT code)
{
    return Find(kDirectDrawTexts, code);
}

std::string DirectInputErrorText(HRESULT code)
{
    const std::string_view known = Find(kDirectInputTexts, code);
    if (known != kUnrecognizedError)
        return std::string(known);

    // The code as an unsigned 32-bit number, upper-case hexadecimal, no leading zeros.
    constexpr std::string_view kHexDigits = "0123456789ABCDEF";
    char digits[8];
    char* first = std::end(digits);
    auto value = static_cast<std::uint32_t>(code);
    do {
        *--first = kHexDigits[value & 0xFU];
        value >>= 4U;
    } while (value != 0);

    std::string text;
    text.reserve(kUnrecognizedError.size() + kBeforeUnknownCode.size() + sizeof digits);
    text.append(kUnrecognizedError).append(kBeforeUnknownCode).append(first, std::end(digits));
    return text;
}
