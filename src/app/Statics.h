#pragma once
// Gives every class's statics their values at program start (also used by tests to
// start from a fresh state).
void initializeStatics();
