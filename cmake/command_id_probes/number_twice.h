// A new command given the number of an existing one.
enum ProbeCommandId {
    ID_SIM_GO = 32783,
};
