// A command of a lower layer defined again, without spaces.
enum ProbeCommandId {
    ID_SIM_RUN=32783,
};
