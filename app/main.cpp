#include "tarvion.h"

wxIMPLEMENT_APP(Tarvion);
