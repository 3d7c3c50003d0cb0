# Two layers for the test that shows the layer check refuses an include of
# a higher layer: low/reaches_up.h includes a header of high/.
set(OMNIREMAP_LAYERS low high)
set(OMNIREMAP_LAYER_low tests/layer_order_fixture/low)
set(OMNIREMAP_LAYER_high tests/layer_order_fixture/high)
