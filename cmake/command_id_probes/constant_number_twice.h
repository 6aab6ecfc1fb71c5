// A constant that takes the number of an existing command.
inline constexpr int ID_SIM_GO = ID_SIM_RUN;
