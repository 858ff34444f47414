Hello ~F,

your message to ~T at ~D could not be delivered: the nodelist lists
~3T as Down, so it takes no mail now. Please send it again when the
system is listed as up.

The message began:
~I
