#include "app_icon.h"

wxIcon LoadAppIcon()
{
    return wxIcon();
}
