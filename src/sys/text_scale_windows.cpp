// Windows' "Text size" (Settings, Accessibility): a percentage from 100 to 225 in the user's registry.
#include <windows.h>

#include "sys/text_scale.h"

namespace kiln::sys {

double systemTextScale() {
  DWORD percent = 0, size = sizeof percent;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Accessibility", L"TextScaleFactor",
                   RRF_RT_REG_DWORD, nullptr, &percent, &size) != ERROR_SUCCESS)
    return 1;
  return textScaleWithin(double(percent) / 100);
}

}  // namespace kiln::sys
