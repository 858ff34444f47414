Pelorin bounced a message to ~T at ~D today.
