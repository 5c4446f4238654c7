// The program's entry: hands control to the toolkit, which creates vesk_app.
#include "client/app.h"

wxIMPLEMENT_APP(vesk_app);
