#pragma once

// The four windows, created once at start-up in this order and alive until the program ends.

class Tfrm;
class Tfrm2;
class TfrmWEB;
class TFilterForm;

extern Tfrm* frm;
extern Tfrm2* frm2;
extern TfrmWEB* frmWEB;
extern TFilterForm* FilterForm;
