// The launcher program. Everything it does follows from the package behind its own image; it
// takes no options.
#include "app/application.h"

int main() {
    Tqvb_installerApp application;
    return application.Run();
}
