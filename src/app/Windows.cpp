/*
 * Defines the shared window pointers, null until CreateWindows fills them.
 */
#include "app/Windows.h"

Tfrm* frm = nullptr;
Tfrm2* frm2 = nullptr;
TfrmWEB* frmWEB = nullptr;
TFilterForm* FilterForm = nullptr;
