// Loaded by the helper's tests into its callers, from folders the tests choose.
int tilio_loadable_module_marker(void) { return 1; }
