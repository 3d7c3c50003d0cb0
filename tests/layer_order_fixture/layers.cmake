# Two layers for the tests that show the layer check refuses an include of
# a higher layer (low/reaches_up.h includes a header of high/) and of a
# lower layer's header that the higher keeps out (high/uses_kinds.h
# includes low/kinds.h).
set(OMNIREMAP_LAYERS low high)
set(OMNIREMAP_LAYER_low tests/layer_order_fixture/low)
set(OMNIREMAP_LAYER_high tests/layer_order_fixture/high)
set(OMNIREMAP_KEEP_OUT_high tests/layer_order_fixture/low/kinds.h)
