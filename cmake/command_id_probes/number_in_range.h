// A new command given a number inside the range of the components toolbox.
enum ProbeCommandId {
    ID_SIM_GO = 32830,
};
