Hello ~F,

your message to ~T at ~D could not be delivered: ~3T is not in the
current nodelist. Please check the address and send it again.

The message began:
~I
