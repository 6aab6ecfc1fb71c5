# The layers of the whole tree for the include check, lowest first. Entries:
# <folder>:<rank>. A file belongs to the longest folder that starts its path;
# it may include headers of its own folder and of folders of a lower rank.
# Folders at one rank stand side by side and do not see each other.
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

set(ZEK_TREE_LAYERS platform:0)
# What the programs' windows share over Qt, beside the compiler's lowest layer.
list(APPEND ZEK_TREE_LAYERS widgets:1)
# The compiler's layers, one rank above the platform layer.
foreach(entry IN LISTS ZEK_LAYERS)
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 folder)
  list(GET parts 1 rank)
  math(EXPR rank "${rank} + 1")
  list(APPEND ZEK_TREE_LAYERS compiler/${folder}:${rank})
endforeach()
list(APPEND ZEK_TREE_LAYERS
     # Over the compiler's driver: the assembler adapter and the programs
     # beside the compiler.
     assembler:8
     remdo:8
     launcher:8
     # What the tests of the whole tree share, over the compiler's driver;
     # no library of the package may use it.
     testsupport:8
     # The components' contract, what they share, and each component.
     components/interface:8
     components/common:9
     components/dorvel:10
     components/lcd:10
     components/leds:10
     components/switches:10
     components/register:11
     # Tessarin over the components' contract.
     tessarin/document:11
     tessarin/sim:12
     tessarin/host:13
     # The command-line programs over the model: the tool defaults' installation
     # step and the flowchart compile.
     tessarin/setup:12
     tessarin/compile:14
     tessarin/ui:14
     tessarin/dialogs:15
     tessarin/simui:15
     tessarin/app:16
     # The programmer and its plug-in.
     velmo/engine:8
     velmo/ui:9
     velmo:10
     zekquillet/link:8
     zekquillet/ui:9
     zekquillet/plugin:10)
