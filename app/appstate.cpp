#include "app/appstate.h"

AppState appState;
