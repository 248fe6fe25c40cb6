/*
 * Defines the numbers that display and input calls return, as compile-time constants without any
 * state. MakeFailure packs a facility and a code under the severity bit; MakeDDFailure and
 * MakeWin32Failure fix the facility for their kind of code. Where DirectDraw or DirectInput reuses
 * a general failure, its name is an alias of the general constant, so the number alone does not
 * tell which component returned it. DXErrorText settles such shared values by the order in which
 * it asks its tables.
 */
#pragma once
// Result codes of the display and input operations: 0 is success, anything else a failure that
// the caller hands to CheckDXResult. The values are those the DirectX 6 generation documents, so
// that every failure a backend reports is named by the description tables.

#include <cstdint>

namespace platform {

using HRESULT = std::int32_t;

// A failure in the COM form: severity bit, facility, code.
constexpr HRESULT MakeFailure(std::uint32_t facility, std::uint32_t code)
{
    // Nothing is masked, so code has to fit in 16 bits: 0x10000 or more would spill into the
    // facility. The bits are joined as unsigned values and cast last, and the set top bit makes
    // every result negative.
    return static_cast<HRESULT>(0x80000000U | (facility << 16U) | code);
}
// DirectDraw's own failures (Direct3D's share the facility, from code 700 on).
constexpr HRESULT MakeDDFailure(std::uint32_t code)
{
    // Code 5 gives 0x88760005, which reads as -2005532667 when printed as a signed number.
    return MakeFailure(0x876, code);
}
// A Win32 error code in the COM failure form.
constexpr HRESULT MakeWin32Failure(std::uint32_t code)
{
    // 1150 is 0x47E and gives 0x8007047E. Zero is not treated specially as HRESULT_FROM_WIN32
    // does: it would give 0x80070000, a failure.
    return MakeFailure(7, code);
}

// DXErrorText answers 0 before it asks any table, so success needs no table entry.
constexpr HRESULT DD_OK = 0;
constexpr HRESULT DI_OK = 0;

// General COM failures that DirectDraw and DirectInput return as well.
constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000AU);
// A complete code with the severity bit already in it, equal to MakeFailure(0, 0x4001).
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001U);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002U);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005U);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110U);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154U);
// Only DirectDraw's "not initialized" name uses this value; DIERR_NOTINITIALIZED is a different
// number, 0x80070015.
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0U);
// 0x80070005. Three DirectInput names below are aliases of it, so changing it changes them all.
constexpr HRESULT E_ACCESSDENIED = MakeWin32Failure(5);
constexpr HRESULT E_OUTOFMEMORY = MakeWin32Failure(14);
constexpr HRESULT E_INVALIDARG = MakeWin32Failure(87);

// DirectDraw failures.
constexpr HRESULT DDERR_ALREADYINITIALIZED = MakeDDFailure(5);
// The arguments are decimal, while logs and debuggers often show hexadecimal: 10 becomes
// 0x8876000A.
constexpr HRESULT DDERR_CANNOTATTACHSURFACE = MakeDDFailure(10);
constexpr HRESULT DDERR_CANNOTDETACHSURFACE = MakeDDFailure(20);
constexpr HRESULT DDERR_CURRENTLYNOTAVAIL = MakeDDFailure(40);
constexpr HRESULT DDERR_EXCEPTION = MakeDDFailure(55);
// One of five DDERR names outside facility 0x876, with INVALIDPARAMS, OUTOFMEMORY, UNSUPPORTED and
// NOTINITIALIZED. A test on the facility alone would therefore not recognise every DirectDraw
// failure.
constexpr HRESULT DDERR_GENERIC = E_FAIL;
constexpr HRESULT DDERR_HEIGHTALIGN = MakeDDFailure(90);
constexpr HRESULT DDERR_INCOMPATIBLEPRIMARY = MakeDDFailure(95);
constexpr HRESULT DDERR_INVALIDCAPS = MakeDDFailure(100);
constexpr HRESULT DDERR_INVALIDCLIPLIST = MakeDDFailure(110);
constexpr HRESULT DDERR_INVALIDMODE = MakeDDFailure(120);
constexpr HRESULT DDERR_INVALIDOBJECT = MakeDDFailure(130);
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = MakeDDFailure(145);
constexpr HRESULT DDERR_INVALIDRECT = MakeDDFailure(150);
constexpr HRESULT DDERR_LOCKEDSURFACES = MakeDDFailure(160);
constexpr HRESULT DDERR_NO3D = MakeDDFailure(170);
constexpr HRESULT DDERR_NOALPHAHW = MakeDDFailure(180);
constexpr HRESULT DDERR_NOCLIPLIST = MakeDDFailure(205);
constexpr HRESULT DDERR_NOCOLORCONVHW = MakeDDFailure(210);
constexpr HRESULT DDERR_NOCOOPERATIVELEVELSET = MakeDDFailure(212);
constexpr HRESULT DDERR_NOCOLORKEY = MakeDDFailure(215);
constexpr HRESULT DDERR_NOCOLORKEYHW = MakeDDFailure(220);
constexpr HRESULT DDERR_NODIRECTDRAWSUPPORT = MakeDDFailure(222);
constexpr HRESULT DDERR_NOEXCLUSIVEMODE = MakeDDFailure(225);
constexpr HRESULT DDERR_NOFLIPHW = MakeDDFailure(230);
constexpr HRESULT DDERR_NOGDI = MakeDDFailure(240);
constexpr HRESULT DDERR_NOMIRRORHW = MakeDDFailure(250);
// 0x887600FF, not the value of DIERR_NOTFOUND, which is 0x80070002. Similar names in the two
// components need not be equal.
constexpr HRESULT DDERR_NOTFOUND = MakeDDFailure(255);
constexpr HRESULT DDERR_NOOVERLAYHW = MakeDDFailure(260);
constexpr HRESULT DDERR_OVERLAPPINGRECTS = MakeDDFailure(270);
constexpr HRESULT DDERR_NORASTEROPHW = MakeDDFailure(280);
constexpr HRESULT DDERR_NOROTATIONHW = MakeDDFailure(290);
constexpr HRESULT DDERR_NOSTRETCHHW = MakeDDFailure(310);
constexpr HRESULT DDERR_NOT4BITCOLOR = MakeDDFailure(316);
constexpr HRESULT DDERR_NOT4BITCOLORINDEX = MakeDDFailure(317);
constexpr HRESULT DDERR_NOT8BITCOLOR = MakeDDFailure(320);
constexpr HRESULT DDERR_NOTEXTUREHW = MakeDDFailure(330);
constexpr HRESULT DDERR_NOVSYNCHW = MakeDDFailure(335);
constexpr HRESULT DDERR_NOZBUFFERHW = MakeDDFailure(340);
constexpr HRESULT DDERR_NOZOVERLAYHW = MakeDDFailure(350);
constexpr HRESULT DDERR_OUTOFCAPS = MakeDDFailure(360);
// The general 0x8007000E, shared with DIERR_OUTOFMEMORY; the video memory failure below has its
// own code, 0x8876017C.
constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = MakeDDFailure(380);
constexpr HRESULT DDERR_OVERLAYCANTCLIP = MakeDDFailure(382);
constexpr HRESULT DDERR_OVERLAYCOLORKEYONLYONEACTIVE = MakeDDFailure(384);
constexpr HRESULT DDERR_PALETTEBUSY = MakeDDFailure(387);
constexpr HRESULT DDERR_COLORKEYNOTSET = MakeDDFailure(400);
constexpr HRESULT DDERR_SURFACEALREADYATTACHED = MakeDDFailure(410);
constexpr HRESULT DDERR_SURFACEALREADYDEPENDENT = MakeDDFailure(420);
constexpr HRESULT DDERR_SURFACEBUSY = MakeDDFailure(430);
constexpr HRESULT DDERR_CANTLOCKSURFACE = MakeDDFailure(435);
constexpr HRESULT DDERR_SURFACEISOBSCURED = MakeDDFailure(440);
// 0x887601C2. CheckDXResult makes no exception for it, and EDirectX keeps only the text, so a
// caller that wants to restore the surface has to compare the result before handing it over.
constexpr HRESULT DDERR_SURFACELOST = MakeDDFailure(450);
constexpr HRESULT DDERR_SURFACENOTATTACHED = MakeDDFailure(460);
constexpr HRESULT DDERR_TOOBIGHEIGHT = MakeDDFailure(470);
constexpr HRESULT DDERR_TOOBIGSIZE = MakeDDFailure(480);
constexpr HRESULT DDERR_TOOBIGWIDTH = MakeDDFailure(490);
constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DDERR_UNSUPPORTEDFORMAT = MakeDDFailure(510);
constexpr HRESULT DDERR_UNSUPPORTEDMASK = MakeDDFailure(520);
constexpr HRESULT DDERR_VERTICALBLANKINPROGRESS = MakeDDFailure(537);
// The same holds here: a caller that polls until drawing is done has to test for 0x8876021C
// itself, or the first busy answer raises EDirectX.
constexpr HRESULT DDERR_WASSTILLDRAWING = MakeDDFailure(540);
// From 560 here to 592 at DDERR_INVALIDSURFACETYPE the codes run without a gap, so a skipped or
// repeated number in between points to a typing slip.
constexpr HRESULT DDERR_XALIGN = MakeDDFailure(560);
constexpr HRESULT DDERR_INVALIDDIRECTDRAWGUID = MakeDDFailure(561);
constexpr HRESULT DDERR_DIRECTDRAWALREADYCREATED = MakeDDFailure(562);
constexpr HRESULT DDERR_NODIRECTDRAWHW = MakeDDFailure(563);
constexpr HRESULT DDERR_PRIMARYSURFACEALREADYEXISTS = MakeDDFailure(564);
constexpr HRESULT DDERR_NOEMULATION = MakeDDFailure(565);
constexpr HRESULT DDERR_REGIONTOOSMALL = MakeDDFailure(566);
constexpr HRESULT DDERR_CLIPPERISUSINGHWND = MakeDDFailure(567);
constexpr HRESULT DDERR_NOCLIPPERATTACHED = MakeDDFailure(568);
constexpr HRESULT DDERR_NOHWND = MakeDDFailure(569);
constexpr HRESULT DDERR_HWNDSUBCLASSED = MakeDDFailure(570);
constexpr HRESULT DDERR_HWNDALREADYSET = MakeDDFailure(571);
constexpr HRESULT DDERR_NOPALETTEATTACHED = MakeDDFailure(572);
constexpr HRESULT DDERR_NOPALETTEHW = MakeDDFailure(573);
constexpr HRESULT DDERR_BLTFASTCANTCLIP = MakeDDFailure(574);
constexpr HRESULT DDERR_NOBLTHW = MakeDDFailure(575);
constexpr HRESULT DDERR_NODDROPSHW = MakeDDFailure(576);
constexpr HRESULT DDERR_OVERLAYNOTVISIBLE = MakeDDFailure(577);
constexpr HRESULT DDERR_NOOVERLAYDEST = MakeDDFailure(578);
constexpr HRESULT DDERR_INVALIDPOSITION = MakeDDFailure(579);
constexpr HRESULT DDERR_NOTAOVERLAYSURFACE = MakeDDFailure(580);
constexpr HRESULT DDERR_EXCLUSIVEMODEALREADYSET = MakeDDFailure(581);
constexpr HRESULT DDERR_NOTFLIPPABLE = MakeDDFailure(582);
constexpr HRESULT DDERR_CANTDUPLICATE = MakeDDFailure(583);
constexpr HRESULT DDERR_NOTLOCKED = MakeDDFailure(584);
constexpr HRESULT DDERR_CANTCREATEDC = MakeDDFailure(585);
constexpr HRESULT DDERR_NODC = MakeDDFailure(586);
constexpr HRESULT DDERR_WRONGMODE = MakeDDFailure(587);
constexpr HRESULT DDERR_IMPLICITLYCREATED = MakeDDFailure(588);
constexpr HRESULT DDERR_NOTPALETTIZED = MakeDDFailure(589);
constexpr HRESULT DDERR_UNSUPPORTEDMODE = MakeDDFailure(590);
constexpr HRESULT DDERR_NOMIPMAPHW = MakeDDFailure(591);
constexpr HRESULT DDERR_INVALIDSURFACETYPE = MakeDDFailure(592);
constexpr HRESULT DDERR_NOOPTIMIZEHW = MakeDDFailure(600);
constexpr HRESULT DDERR_NOTLOADED = MakeDDFailure(601);
constexpr HRESULT DDERR_NOFOCUSWINDOW = MakeDDFailure(602);
constexpr HRESULT DDERR_DCALREADYCREATED = MakeDDFailure(620);
constexpr HRESULT DDERR_NONONLOCALVIDMEM = MakeDDFailure(630);
constexpr HRESULT DDERR_CANTPAGELOCK = MakeDDFailure(640);
constexpr HRESULT DDERR_CANTPAGEUNLOCK = MakeDDFailure(660);
constexpr HRESULT DDERR_NOTPAGELOCKED = MakeDDFailure(680);
constexpr HRESULT DDERR_MOREDATA = MakeDDFailure(690);
constexpr HRESULT DDERR_VIDEONOTACTIVE = MakeDDFailure(695);
// The highest DirectDraw code here, 0x2BB, one below the start of Direct3D's range. A new
// DirectDraw code of 700 or more could collide with a Direct3D one.
constexpr HRESULT DDERR_DEVICEDOESNTOWNSURFACE = MakeDDFailure(699);
constexpr HRESULT DDERR_NOTINITIALIZED = CO_E_NOTINITIALIZED;

// DirectInput's informational results: positive, yet failures to CheckDXResult. Four names share
// the value 1 (S_FALSE).
constexpr HRESULT DI_BUFFEROVERFLOW = 1;
// Equal constants cannot both be case labels in one switch, and only the call that returned 1
// tells which of the names is meant.
constexpr HRESULT DI_NOTATTACHED = 1;
constexpr HRESULT DI_PROPNOEFFECT = 1;
constexpr HRESULT DI_NOEFFECT = 1;
// COM's SUCCEEDED test accepts this value because it is not negative, but CheckDXResult compares
// with 0 and raises it. A caller that expects it has to filter it out first.
constexpr HRESULT DI_POLLEDDEVICE = 2;
constexpr HRESULT DI_DOWNLOADSKIPPED = 3;
constexpr HRESULT DI_EFFECTRESTARTED = 4;
constexpr HRESULT DI_TRUNCATED = 8;
// 12 is 8 | 4, DI_TRUNCATED and DI_EFFECTRESTARTED together. A comparison with either single value
// misses it.
constexpr HRESULT DI_TRUNCATEDANDRESTARTED = 12;

// DirectInput failures: Win32 errors in the COM failure form, general COM failures, and its own
// codes in the interface facility.
constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = MakeWin32Failure(1150); // ERROR_OLD_WIN_VERSION
constexpr HRESULT DIERR_BETADIRECTINPUTVERSION = MakeWin32Failure(1153); // ERROR_RMODE_APP
constexpr HRESULT DIERR_BADDRIVERVER = MakeWin32Failure(119);            // ERROR_BAD_DRIVER_LEVEL
constexpr HRESULT DIERR_DEVICENOTREG = REGDB_E_CLASSNOTREG;
constexpr HRESULT DIERR_NOTFOUND = MakeWin32Failure(2);                  // ERROR_FILE_NOT_FOUND
// Same value as DIERR_NOTFOUND, 0x80070002, so both names get one description.
constexpr HRESULT DIERR_OBJECTNOTFOUND = MakeWin32Failure(2);
constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DIERR_NOINTERFACE = E_NOINTERFACE;
constexpr HRESULT DIERR_GENERIC = E_FAIL;
constexpr HRESULT DIERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DIERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DIERR_NOTINITIALIZED = MakeWin32Failure(21);           // ERROR_NOT_READY
// 0x800704DF, whereas DirectDraw's failure of the same name is 0x88760005.
constexpr HRESULT DIERR_ALREADYINITIALIZED = MakeWin32Failure(1247);     // ERROR_ALREADY_INITIALIZED
constexpr HRESULT DIERR_NOAGGREGATION = CLASS_E_NOAGGREGATION;
// Equal to DIERR_READONLY and DIERR_HANDLEEXISTS; a handler for one of them catches all three, and
// only the failing call tells them apart.
constexpr HRESULT DIERR_OTHERAPPHASPRIO = E_ACCESSDENIED;
constexpr HRESULT DIERR_INPUTLOST = MakeWin32Failure(30);                // ERROR_READ_FAULT
constexpr HRESULT DIERR_ACQUIRED = MakeWin32Failure(170);                // ERROR_BUSY
constexpr HRESULT DIERR_NOTACQUIRED = MakeWin32Failure(12);              // ERROR_INVALID_ACCESS
constexpr HRESULT DIERR_READONLY = E_ACCESSDENIED;
constexpr HRESULT DIERR_HANDLEEXISTS = E_ACCESSDENIED;
constexpr HRESULT DIERR_PENDING = E_PENDING;
// Equal to MakeFailure(4, 0x200). DirectInput's own codes count up by one from here to 0x80040208.
constexpr HRESULT DIERR_INSUFFICIENTPRIVS = static_cast<HRESULT>(0x80040200U);
constexpr HRESULT DIERR_DEVICEFULL = static_cast<HRESULT>(0x80040201U);
// Not interchangeable with DDERR_MOREDATA, which is 0x887602B2.
constexpr HRESULT DIERR_MOREDATA = static_cast<HRESULT>(0x80040202U);
constexpr HRESULT DIERR_NOTDOWNLOADED = static_cast<HRESULT>(0x80040203U);
constexpr HRESULT DIERR_HASEFFECTS = static_cast<HRESULT>(0x80040204U);
constexpr HRESULT DIERR_NOTEXCLUSIVEACQUIRED = static_cast<HRESULT>(0x80040205U);
constexpr HRESULT DIERR_INCOMPLETEEFFECT = static_cast<HRESULT>(0x80040206U);
constexpr HRESULT DIERR_NOTBUFFERED = static_cast<HRESULT>(0x80040207U);
constexpr HRESULT DIERR_EFFECTPLAYING = static_cast<HRESULT>(0x80040208U);

} // namespace platform
