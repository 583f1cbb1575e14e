// The settings-pages request of identifier 0x2008: loads the companion
// library "qv_config_gui_avc_mfx.dll" afresh and hands its entry point
// showZODIzeEncoderPages to the host, uncalled.
#pragma once

struct LibraryHandle;

// Releases the library of the previous request, loads it again and returns
// the entry point's address; null when the library cannot be loaded or lacks
// the entry point (it then stays loaded until the next request). Safe to call
// from several threads at once: requests run one after the other, so an
// address that one request returned is no longer valid once any later
// request has begun, on whichever thread.
void* GetSettingsPagesEntry();

#if QV_TEST_SEAMS
// Test seams, only in the tests' build of these objects (the module never
// releases the library of its last request):
// releases the library of the last request and forgets its handle;
void UnloadSettingsPages();
// the module-wide handle (null before the first request).
const LibraryHandle* CurrentSettingsPagesHandle();
#endif
