// A higher layer defining a command of a lower one again.
enum ProbeCommandId {
    ID_SIM_RUN = 32783,
};
