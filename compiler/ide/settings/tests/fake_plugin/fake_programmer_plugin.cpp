// Exports the five entry points of a programmer plug-in and nothing else of
// use: the discovery tests read its dynamic symbols.
extern "C" {
int SXprg_Init(const char* settings_file) { return settings_file != nullptr; }
int SXprg_Setup() { return 0; }
int SXprg_Read(unsigned short* image) { return image != nullptr; }
int SXprg_Erase() { return 0; }
int SXprg_Program(unsigned short* image) { return image != nullptr; }
}
