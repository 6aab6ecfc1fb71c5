// A command number given again through a macro.
#define ID_SIM_GO 32783
