# The compiler's layers, lowest first: each layer's library links only to the
# layers before it in this list and sees only their headers. Two layers at the
# same rank (the front end and a code generator) do not see each other.
# Entries: <folder below compiler/>:<rank>:<library>.
set(ZEK_LAYERS
    support:0:zek_support
    devices:1:zek_devices
    codegen:2:zek_codegen
    frontend:3:zek_frontend
    targets/pic14:3:zek_pic14
    targets/sx:3:zek_sx
    targets/pic12:4:zek_pic12
    passes:4:zek_passes
    sxasm:4:zek_sxasm
    driver:5:zek_driver
    ide:6:zek_programs)

# Includes that still go the wrong way, one per line: the including file and
# the layer folder it reaches. Each is built with that layer's headers for this
# one file only; the layer check refuses any wrong-way include not listed here.
set(ZEK_LAYER_EXCEPTIONS_FILE ${CMAKE_CURRENT_LIST_DIR}/layer_exceptions.txt)
