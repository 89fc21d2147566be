#include "platform/startup.h"

// Class registration of this subsystem; filled in as its classes arrive.
void StartExpressions() {}
